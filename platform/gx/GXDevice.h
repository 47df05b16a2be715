// The graphics back end's device layer.
#pragma once

// Start-up: chooses the video mode and brings the screen up.
void setupScreen();
