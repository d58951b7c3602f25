/*
 * Builds the demonstration window and connects its buttons to the sample scenarios. A click runs
 * its scenario through Guarded with the state of the check box, and the scenario writes through
 * FMemo into the text box Memo1. The constructor creates and places the controls, connects them
 * and loads the definition libraries last. Errors caught on the way are shown in a message box,
 * and the window stays usable.
 */
#include "demo/Unit1.h"

#include "demo/DemoConsole.h"
#include "demo/SampleUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <exception>
#include <string>

namespace vk {

namespace {

// The text with every line break (CR LF, CR, LF) as the line feed the text box breaks lines at;
// a break at the very end adds no empty line.
QString DisplayText(std::string_view AText) {
  std::string joined;
  bool first = true;
  for (const std::string& line : SplitLines(AText)) {
    // The flag, and not a test for empty text, decides about the separator, so a leading empty
    // line keeps its break: the lines "" and "A" give "\nA".
    if (!first) joined += '\n';
    joined += line;
    first = false;
  }
  return QString::fromStdString(joined);
}

QPushButton* Button(QWidget* AParent, const char* ACaption, int ALeft, int ATop, int AWidth,
                    int AHeight) {
  // The parent widget owns the button and deletes it, so no caller has to.
  auto* button = new QPushButton(QString::fromUtf8(ACaption), AParent);
  button->setGeometry(ALeft, ATop, AWidth, AHeight);
  return button;
}

} // namespace

// Appends a new paragraph below the existing text, whereas SetText discards what the box held.
void TVKMemoWidget::AddLine(std::string_view ALine) { FEdit->appendPlainText(DisplayText(ALine)); }

void TVKMemoWidget::SetText(std::string_view AText) { FEdit->setPlainText(DisplayText(AText)); }

// Members are initialised in the order of their declaration in the class, whatever the order here.
// FMemo is built from Memo1, so Memo1 must be declared before it.
TForm1::TForm1(QWidget* AParent)
    : QWidget(AParent), bMessageCreate(Button(this, "Message Create (Basic)", 8, 8, 200, 25)),
      bCreateMessagePath(Button(this, "Create Message with Path (Basic)", 8, 39, 200, 25)),
      Memo1(new QPlainTextEdit(this)),
      bParseMessage(Button(this, "Message Parse (Basic)", 8, 70, 200, 25)),
      bParseMessagePath(Button(this, "Message Parse with Path (Basic)", 8, 101, 200, 25)),
      bMessageCreateAdv(Button(this, "Message Create (Advanced)", 214, 8, 200, 25)),
      bCreateMessagePathAdv(Button(this, "Create Message with Path (Advanced)", 215, 39, 200, 25)),
      bParseMessageAdv(Button(this, "Message Parse (Advanced)", 215, 70, 200, 25)),
      bParseMessagePathAdv(Button(this, "Message Parse with Path (Advanced)", 214, 101, 200, 25)),
      bCreateCustomMessage(Button(this, "Create Custom Message", 421, 8, 200, 25)),
      bCreateCustomMessageWithPath(
          Button(this, "Create Custom Message With Path", 421, 39, 200, 25)),
      bParseCustomMessage(Button(this, "Parse Custom Message", 421, 70, 200, 25)),
      bClose(Button(this, "Close", 512, 291, 108, 25)),
      bParseCustomMessageWithPath(
          Button(this, "Parse Custom Message With Path", 421, 101, 200, 25)),
      chkAsXML(new QCheckBox(QStringLiteral("Use XML Format"), this)), FMemo(Memo1) {
  setWindowTitle(QStringLiteral("Form1"));
  // Tahoma where it is installed, else a narrow face, so that the captions fit their buttons.
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("Liberation Sans Narrow")});
  // A size in pixels matches the fixed pixel geometry of the controls; a size in points would grow
  // with the screen's resolution and could overrun the captions' room.
  font.setPixelSize(11);
  // Set on the form, the font passes down to the child controls.
  setFont(font);
  resize(637, 316);

  Memo1->setGeometry(8, 132, 613, 154);
  // Each segment stays on one line however long it is, and the horizontal scroll bar reaches the
  // rest.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true); // Tab moves on to the next control, as in every other control
  chkAsXML->setGeometry(8, 292, 249, 17);

  // Tab order: the order of the controls' creation above.
  QWidget* tabOrder[] = {bMessageCreate,
                         bCreateMessagePath,
                         Memo1,
                         bParseMessage,
                         bParseMessagePath,
                         bMessageCreateAdv,
                         bCreateMessagePathAdv,
                         bParseMessageAdv,
                         bParseMessagePathAdv,
                         bCreateCustomMessage,
                         bCreateCustomMessageWithPath,
                         bParseCustomMessage,
                         bClose,
                         bParseCustomMessageWithPath,
                         chkAsXML};
  // Each call places one control directly after another, so the pairs are linked from front to
  // back: first to second, then second to third. Starting at 1 gives each step a predecessor.
  for (size_t i = 1; i < std::size(tabOrder); ++i)
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

  // The handlers take no parameters, so Qt drops the checked flag that the clicked signal carries.
  const auto wire = [this](QPushButton* AButton, void (TForm1::*AHandler)()) {
    connect(AButton, &QPushButton::clicked, this, AHandler);
  };
  wire(bMessageCreate, &TForm1::bMessageCreateClick);
  wire(bCreateMessagePath, &TForm1::bCreateMessagePathClick);
  wire(bParseMessage, &TForm1::bParseMessageClick);
  wire(bParseMessagePath, &TForm1::bParseMessagePathClick);
  wire(bMessageCreateAdv, &TForm1::bMessageCreateAdvClick);
  wire(bCreateMessagePathAdv, &TForm1::bCreateMessagePathAdvClick);
  wire(bParseMessageAdv, &TForm1::bParseMessageAdvClick);
  wire(bParseMessagePathAdv, &TForm1::bParseMessagePathAdvClick);
  wire(bCreateCustomMessage, &TForm1::bCreateCustomMessageClick);
  wire(bCreateCustomMessageWithPath, &TForm1::bCreateCustomMessageWithPathClick);
  wire(bParseCustomMessage, &TForm1::bParseCustomMessageClick);
  wire(bParseCustomMessageWithPath, &TForm1::bParseCustomMessageWithPathClick);
  wire(bClose, &TForm1::bCloseClick);

  // Comes last because a failure opens a message box with this form as its parent. Guarded keeps
  // the error from leaving the constructor, so the window still opens when a library cannot be
  // read.
  Guarded([this] { FormCreate(); });
}

void TForm1::FormCreate() { LoadDemoLibraries(); }

// Qt does not support exceptions passing from a slot through its event loop, so each handler that
// runs a scenario does so in here. The action runs before Guarded returns, which lets the lambdas
// capture just this.
void TForm1::Guarded(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TForm1::ShowError(const char* AText) {
  // The box is modal: the call returns when the user has dismissed it.
  QMessageBox::critical(this, QApplication::applicationDisplayName(), QString::fromUtf8(AText));
}

void TForm1::bMessageCreateClick() {
  // The check box is read at the moment of the click, so a change applies from the next run on.
  // The memo is not cleared first, and the output goes below what is there.
  Guarded([this] { CreateMessageBasic(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bCreateMessagePathClick() {
  Guarded([this] { CreateMessagePathBasic(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bParseMessageClick() {
  Guarded([this] { ParseMessageBasic(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bParseMessagePathClick() {
  Guarded([this] { ParseMessagePathBasic(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bMessageCreateAdvClick() {
  // This scenario and its path twin replace the memo's text, so earlier output disappears.
  Guarded([this] { CreateMessageAdvanced(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bCreateMessagePathAdvClick() {
  Guarded([this] { CreateMessagePathAdvanced(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bParseMessageAdvClick() {
  Guarded([this] { ParseMessageAdvanced(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bParseMessagePathAdvClick() {
  // This scenario always reads ER7: the check box does not matter.
  Guarded([this] { ParseMessagePathAdvanced(FMemo); });
}
void TForm1::bCreateCustomMessageClick() {
  Guarded([this] { CreateCustomMessage(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bCreateCustomMessageWithPathClick() {
  // If the custom definition is not registered, the scenario's EVKError ends up in the message box
  // and nothing is added to the memo.
  Guarded([this] { CreateCustomMessagePath(FMemo, chkAsXML->isChecked()); });
}
void TForm1::bCloseClick() { close(); }

} // namespace vk
