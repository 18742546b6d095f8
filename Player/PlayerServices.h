#pragma once
// Connects the player host's service hooks to the subsystems this player is
// built with (web requests and the hardware report, notifications, the
// platform's context record, webcam textures). Call once, before
// HostStartEngine.
void InstallPlayerServices();
