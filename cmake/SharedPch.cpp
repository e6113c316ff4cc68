// The object the layer libraries' shared precompiled header is built with.
