#pragma once
// CMouseScreenSize: the primary screen's size in pixels, which every mouse's
// settings block carries. The main window sets it when it starts, gives it to
// each mouse's core as the page is made, and changes it when the display
// changes; a real change reaches every mouse at once, and the connected ones
// get their settings block written again with it.

#include <vector>

class CQuorvaneUSBDevice;
class QScreen;

class CMouseScreenSize {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The size kept, without passing it on (before any page exists).
  void Set(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // The device's core takes the size when it is a mouse's.
  void GiveTo(CQuorvaneUSBDevice& device) const;
  // A new size: kept, given to every mouse, and the settings block of each
  // mouse whose channel is open written again (device profile 0, active
  // profile 0, flag 1). False, and nothing happens, when the size is the one
  // kept. A write that fails (a mouse out of the receiver's reach) shows
  // nothing: the next write carries the size.
  bool Change(int width, int height, const std::vector<CQuorvaneUSBDevice*>& devices);

  // The size of the screen in pixels (its device-independent size times its
  // pixel ratio); 0 x 0 without a screen.
  static void PixelSizeOf(const QScreen* screen, int* width, int* height);

 private:
  int width_ = 0;
  int height_ = 0;
};
