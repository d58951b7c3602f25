// The demonstration's main window: twelve scenario buttons in three columns, a memo, the check
// box "Use XML Format" and Close. Creating the window loads the definition libraries; a button
// runs its scenario into the memo. An error that escapes a scenario or the loading is shown in
// an error box with its text, and the window stays open.
#pragma once

#include "demo/VKMemo.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vk {

// The memo of the window: a text box that shows every line of the text it is given on a line of
// its own.
class TVKMemoWidget : public IVKMemo {
public:
  explicit TVKMemoWidget(QPlainTextEdit* AEdit) : FEdit(AEdit) {}
  void AddLine(std::string_view ALine) override;
  void SetText(std::string_view AText) override;

private:
  QPlainTextEdit* FEdit; // owned by the window
};

class TForm1 : public QWidget {
public:
  explicit TForm1(QWidget* AParent = nullptr);

  // The controls, owned by the window (their Qt parent).
  QPushButton* bMessageCreate;
  QPushButton* bCreateMessagePath;
  QPlainTextEdit* Memo1;
  QPushButton* bParseMessage;
  QPushButton* bParseMessagePath;
  QPushButton* bMessageCreateAdv;
  QPushButton* bCreateMessagePathAdv;
  QPushButton* bParseMessageAdv;
  QPushButton* bParseMessagePathAdv;
  QPushButton* bCreateCustomMessage;
  QPushButton* bCreateCustomMessageWithPath;
  QPushButton* bParseCustomMessage;
  QPushButton* bClose;
  QPushButton* bParseCustomMessageWithPath;
  QCheckBox* chkAsXML;

  // Loads the 2.2 and then the 2.4 definition library from data/ below the working directory.
  void FormCreate();

  void bMessageCreateClick();
  void bCreateMessagePathClick();
  void bParseMessageClick();
  void bParseMessagePathClick();
  void bMessageCreateAdvClick();
  void bCreateMessagePathAdvClick();
  void bParseMessageAdvClick();
  void bParseMessagePathAdvClick();
  void bCreateCustomMessageClick();
  void bCreateCustomMessageWithPathClick();
  // Placeholders: these buttons do nothing.
  void bParseCustomMessageClick() {}
  void bParseCustomMessageWithPathClick() {}
  void bCloseClick();

private:
  // Runs AAction; an exception it raises is shown in an error box.
  void Guarded(const std::function<void()>& AAction);
  void ShowError(const char* AText);

  TVKMemoWidget FMemo;
};

} // namespace vk
