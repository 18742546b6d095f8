#pragma once
// Makes the engine's audio output the one where movies are heard.
void InstallMovieSoundOutput();
