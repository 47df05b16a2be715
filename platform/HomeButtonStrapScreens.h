// The two reminder screens shown at boot: the remote-strap reminder (two images, four
// showings, 21 s) and the nunchuk reminder (one image, two showings, 11 s). Full-screen
// images that fade in and out; a button other than HOME fades the current image out
// within 0.5 s and ends the screen once the strap reminder has been up for 1.5 s, or while
// a nunchuk showing is between 1.5 s and 5 s old. A press too early is used up. The HOME
// menu is not allowed while they show (a press shows the not-available icon).
//
// Main thread, before the game loop starts. directory ends with a separator; the images
// are its "wii_strap_a_", "wii_strap_b_" and "wii_nunchuk_" files of the console language.
#pragma once

// With secondImage clear the strap reminder shows its first image throughout.
void renderWiiStrapScreens(const char* directory, bool secondImage);
void renderWiiNunchukScreen(const char* directory);
