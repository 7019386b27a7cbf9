#pragma once
// Pictures of the program's windows for its documentation, taken from
// inside the running program ("ruvemo --screenshot DIR", best under a
// headless X server): the main window without a device, a message box, the
// tray menu, the About window, the skin picker and, when a keyboard is connected (the device
// simulator will do), the keyboard's page with its lighting preview running and its panels, the
// keyboard's page in the music-driven software effect caught mid-beat and the
// music window over it (run with --music-file for a steady beat), then
// when a mouse is connected the mouse's page with its lighting preview, its
// panels (keys, DPI stages, shooting assist, cursor) and the colour picker a
// DPI stage's swatch opens, each saved as a PNG file in DIR whose name ends
// in the window's language ("main_no_device_en.png", "about_window_en.png",
// "skin_picker_en.png", "keyboard_page_en.png",
// "keyboard_music_en.png", "music_window_en.png", "mouse_page_en.png", "mouse_dpi_en.png",
// "colour_picker_en.png"). The pictures of a device that is not connected are skipped. When devices
// were shown, the last picture is the window once they have all gone again
// ("main_devices_gone_en.png": no page, no battery box). The program ends
// when the pictures are taken. bench/screenshots.sh takes them with the
// simulated devices.

#include <QString>

class CMainWnd;

// Starts taking the pictures once the main window shows; quits afterwards.
void TakeScreenshots(CMainWnd* window, const QString& folder);
