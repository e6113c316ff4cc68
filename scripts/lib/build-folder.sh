# Sourced by the scripts that build (configure.sh, demo.sh, screenshots.sh).

# build_folder_generated DIR: true once cmake has finished generating DIR.
# cmake writes CMakeCache.txt before it generates the build file, so a stop
# late in a first configure leaves a cache and nothing to build with: the
# cache alone is no sign of a folder that builds.
build_folder_generated() {
  local cache=$1/CMakeCache.txt generator
  [ -f "$cache" ] || return 1
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
  case $generator in
    Ninja) [ -f "$1/build.ninja" ] ;;
    "Unix Makefiles") [ -f "$1/Makefile" ] ;;
    # Any other generator: configured again, which costs seconds at most.
    *) return 1 ;;
  esac
}
