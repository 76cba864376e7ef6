#pragma once
// Where the window opens and how big, in the device pixels of its monitor: the options' outer
// size is in logical pixels (96 to the inch), scaled for the monitor's DPI.
namespace lumoset::shell::webview2 {

// A rectangle in device pixels: its top-left corner and its size.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Box&) const = default;
};

// A length in logical pixels at the DPI, rounded to the nearest device pixel.
int scaled(int logical, unsigned dpi);

// The window's outer rectangle: width × height logical pixels (frame and title bar included)
// scaled for dpi, no larger than the work area, centred in it.
Box centredWindow(const Box& workArea, int width, int height, unsigned dpi);

}  // namespace lumoset::shell::webview2
