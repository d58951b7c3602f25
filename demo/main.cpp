// The demonstration program: the window where a display is available, else (or with --console)
// the console mode. Either way the custom definitions are registered first, before any library
// is loaded.
#include "custom/VKHL7Custom.h"
#include "demo/DemoConsole.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifdef VK_DEMO_WINDOW
#include "demo/Unit1.h"

#include <QApplication>
#endif

namespace {

// True when the window can be shown: a display to show it on, or a platform chosen explicitly.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

} // namespace

int main(int argc, char** argv) {
  vk::RegisterCustomDefinitions();
  const std::vector<std::string> args(argv + 1, argv + argc);
  bool console = !HasDisplay();
  for (const std::string& arg : args)
    console = console || arg == "--console" || arg == "--list" || arg == "--help" || arg == "-h";
#ifdef VK_DEMO_WINDOW
  if (!console) {
    QApplication app(argc, argv);
    vk::TForm1 form;
    form.show();
    return app.exec();
  }
#endif
  return vk::RunConsole(args, std::cout, std::cerr);
}
