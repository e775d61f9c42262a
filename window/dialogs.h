#pragma once

#include <string>

namespace window {

// Windows message-box style numbers: a button set, an icon and a default button, added together.
namespace style {
constexpr int Ok = 0;
constexpr int OkCancel = 1;
constexpr int AbortRetryIgnore = 2;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int RetryCancel = 5;
constexpr int Stop = 16;
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
constexpr int DefaultButton2 = 256;
constexpr int DefaultButton3 = 512;
} // namespace style

// Windows message-box button numbers, as Dialogs::show() gives them.
namespace button {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace button

// Every modal message box of the window goes through this, so that tests can answer in advance.
class Dialogs
{
  public:
    virtual ~Dialogs() = default;

    // Shows text (bytes in the system's code page; CR LF breaks lines) in a modal box titled title,
    // with the buttons and icon of a Windows style number, and waits until the user closes it.
    // Gives the number of the button that closed it.
    virtual int show(const std::string& text, int style, const std::string& title) = 0;
};

} // namespace window
