#pragma once

// Registers the client's compiled-in files: ":/css/style.css", the system
// font ":/systemfont" and the skins (":/pushbuttons/...", ":/icons/...", ...).
// Idempotent; call it before the first widget that names them.
void initClientResources();
