// The demonstration window driven as a user drives it, on Qt's offscreen platform: its controls,
// every button with and without "Use XML Format", the error box, and a picture of it.
#include "custom/VKHL7Custom.h"
#include "demo/SampleUnit.h"
#include "demo/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace vk {

// Closes every message box as soon as it shows and keeps its text, so that an error box never
// waits for a user.
class TErrorBoxCloser : public QObject {
public:
  // In the order the boxes appeared. Open empties the list, so its size tells how many boxes came
  // up since then.
  QStringList Texts;

  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(AObject)) {
        Texts << box->text();
        // Queued because the box is still in the middle of being shown. The call runs once control
        // is back in an event loop, such as the one a modal box waits in.
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
      }
    // Lets the event go on to its target; returning true would keep the box from receiving its own
    // show event.
    return false;
  }
};

// Qt Test runs the private slots in the order of their declaration, and the order matters here.
// The first test needs a registry without libraries, the second opens the window from the source
// folder, and those after it share that window until the last one closes it. Add a test that uses
// the window between these two ends. Since the slots share the memo and the check box, each sets
// the state it depends on.
class TestForm1 : public QObject {
  Q_OBJECT

  TErrorBoxCloser FCloser;
  // Replaced by each call of Open; slots that do not call it work on the window left by an earlier
  // one.
  std::unique_ptr<TForm1> FForm;

  // A new shown window, created in AFolder (its libraries are read from AFolder/data).
  void Open(const std::filesystem::path& AFolder) {
    // The working folder belongs to the whole process and stays set after the call. It has to be
    // changed before the form is built.
    std::filesystem::current_path(AFolder);
    // Emptied before the form is built, so that boxes raised while it is being constructed are
    // counted.
    FCloser.Texts.clear();
    FForm = std::make_unique<TForm1>();
    FForm->show();
    // A failure returns from Open only; the calling test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  }

  QStringList MemoLines() const {
    const QString text = FForm->Memo1->toPlainText();
    // Splitting an empty text would give one empty line, so an empty memo is handled separately.
    return text.isEmpty() ? QStringList() : text.split('\n');
  }

  // The 14 digits of a creation time masked, so that two runs compare equal.
  static QStringList Masked(QStringList ALines) {
    static const QRegularExpression time(QStringLiteral("\\d{14}"));
    for (QString& line : ALines) line.replace(time, QStringLiteral("<time>"));
    return ALines;
  }

  // What the scenario writes into a memo of its own, as the window shows it.
  static QStringList Expected(void (*AScenario)(IVKMemo&, bool), bool AAsXML) {
    TVKMemoLines memo;
    AScenario(memo, AAsXML);
    QStringList lines;
    for (const std::string& entry : memo.Lines()) {
      const std::vector<std::string> split = SplitLines(entry);
      // One entry can fill several lines of the window: "MSH|x\rPID|y\r" becomes two. An empty
      // entry splits into nothing but still shows as one empty line.
      if (split.empty()) lines << QString();
      for (const std::string& line : split) lines << QString::fromStdString(line);
    }
    return lines;
  }

  // The next of the window's own controls in the focus chain (the memo's inner parts skipped).
  QWidget* NextControl(QWidget* AWidget) const {
    // The focus chain is a ring, so the walk ends when it is back at its start. Only direct
    // children of the form count, which passes over the memo's viewport and scroll bars.
    for (QWidget* w = AWidget->nextInFocusChain(); w != AWidget; w = w->nextInFocusChain())
      if (w->parentWidget() == FForm.get()) return w;
    return nullptr;
  }

  // The caption must match exactly; a null result is left to the caller to check.
  QPushButton* ButtonCaptioned(const QString& ACaption) const {
    for (QPushButton* button : FForm->findChildren<QPushButton*>())
      if (button->text() == ACaption) return button;
    return nullptr;
  }

private slots:
  void initTestCase() {
    RegisterCustomDefinitions();
    // A filter on the application sees the events of every object, so it also catches boxes that
    // the form creates for itself.
    qApp->installEventFilter(&FCloser);
  }

  // First, while the registry holds no library: the process shares one registry.
  void missingDataFolderGivesAnErrorBoxAndTheWindowOpens() {
    const auto empty =
        std::filesystem::temp_directory_path() / ("vk_demo_window_" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    Open(empty);
    QCOMPARE(FCloser.Texts.size(), 1);
    QVERIFY2(FCloser.Texts[0].contains("data/VKHL722TRIAL.VKL"), qPrintable(FCloser.Texts[0]));
    QVERIFY(FForm->isVisible());

    // A scenario that needs a standard definition reports it; lines written before stay.
    FForm->Memo1->setPlainText(QStringLiteral("kept"));
    QTest::mouseClick(FForm->bParseMessageAdv, Qt::LeftButton);
    QCOMPARE(FCloser.Texts.size(), 2);
    QCOMPARE(FCloser.Texts[1], QStringLiteral("Message Information can not be loaded. Please check "
                                              "library files. MessageType :ORU_R01, Version: 22"));
    // The heading was written before the scenario failed, and the text already in the memo was
    // kept.
    QCOMPARE(MemoLines(), QStringList({"kept", "Message Parse (Advanced)"}));
    QVERIFY(FForm->isVisible());
    // The process leaves the folder before it is deleted, so it does not stay in one that no
    // longer exists.
    std::filesystem::current_path(VK_SOURCE_DIR);
    std::filesystem::remove_all(empty);
  }

  void controlsStandWhereTheyBelong() {
    Open(VK_SOURCE_DIR);
    // The libraries were found this time, so no box came up. The following tests need them loaded.
    QVERIFY(FCloser.Texts.isEmpty());
    QCOMPARE(FForm->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(FForm->size(), QSize(637, 316));
    // Ten scenario buttons, the two for parsing custom messages, and Close.
    QCOMPARE(FForm->findChildren<QPushButton*>().size(), 13);
    QVERIFY(!FForm->chkAsXML->isChecked());
    QCOMPARE(FForm->chkAsXML->text(), QStringLiteral("Use XML Format"));
    QCOMPARE(FForm->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(FForm->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Otherwise the Tab key would go into the text and the focus would not leave the memo.
    QVERIFY(FForm->Memo1->tabChangesFocus());
    struct TControl {
      QWidget* Widget;
      const char* Caption;
      QRect Rect;
    };
    // The order of the rows is the tab order, so a new control belongs at its place in the chain,
    // not at the end. The memo has no caption because only buttons are compared by text in the
    // loop.
    const TControl controls[] = {
        {FForm->bMessageCreate, "Message Create (Basic)", {8, 8, 200, 25}},
        {FForm->bCreateMessagePath, "Create Message with Path (Basic)", {8, 39, 200, 25}},
        {FForm->Memo1, nullptr, {8, 132, 613, 154}},
        {FForm->bParseMessage, "Message Parse (Basic)", {8, 70, 200, 25}},
        {FForm->bParseMessagePath, "Message Parse with Path (Basic)", {8, 101, 200, 25}},
        {FForm->bMessageCreateAdv, "Message Create (Advanced)", {214, 8, 200, 25}},
        {FForm->bCreateMessagePathAdv, "Create Message with Path (Advanced)", {215, 39, 200, 25}},
        {FForm->bParseMessageAdv, "Message Parse (Advanced)", {215, 70, 200, 25}},
        {FForm->bParseMessagePathAdv, "Message Parse with Path (Advanced)", {214, 101, 200, 25}},
        {FForm->bCreateCustomMessage, "Create Custom Message", {421, 8, 200, 25}},
        {FForm->bCreateCustomMessageWithPath,
         "Create Custom Message With Path",
         {421, 39, 200, 25}},
        {FForm->bParseCustomMessage, "Parse Custom Message", {421, 70, 200, 25}},
        {FForm->bClose, "Close", {512, 291, 108, 25}},
        {FForm->bParseCustomMessageWithPath, "Parse Custom Message With Path", {421, 101, 200, 25}},
        {FForm->chkAsXML, "Use XML Format", {8, 292, 249, 17}},
    };
    for (size_t i = 0; i < std::size(controls); ++i) {
      const TControl& c = controls[i];
      QCOMPARE(c.Widget->geometry(), c.Rect);
      if (auto* button = qobject_cast<QPushButton*>(c.Widget))
        QCOMPARE(button->text(), QString::fromUtf8(c.Caption));
      // Tab order: each control passes the focus on to the next one of the table.
      if (i + 1 < std::size(controls)) QCOMPARE(NextControl(c.Widget), controls[i + 1].Widget);
    }
  }

  void everyScenarioButtonWritesItsScenario_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QString>("mark"); // a line the memo shows afterwards
    // Row i belongs to Scenarios()[i]; the first column is the ER7 mark, the second the XML mark.
    // These fixed lines are needed because the expected text comes from the scenario itself, so a
    // scenario that wrote nothing would otherwise agree with itself.
    const char* marks[][2] = {
        {"Generate Message", "Generate Message"},
        {"Generate Message with Path", "Generate Message with Path"},
        {"Family Name :Doe", "Family Name :Doe"},
        {"ID Number :123456", "ID Number :123456"},
        {"OBX|2|ED|||^TEXT^PDF^Base64^PDF_BASE64_STR", "<ORU_R01 xmlns=\"urn:hl7-org:v2xml\">"},
        {"OBX|1|SN|1554-5^GLUCOSE POST 12H CFST^LN||^182|mg/dl|70-105|H|||F",
         "<ORU_R01 xmlns=\"urn:hl7-org:v2xml\">"},
        {"OBSERVATIONRepCount : 21", "OBSERVATIONRepCount : 21"},
        {"PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION : 21",
         "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION : 21"},
        {"ZAU|AAA|BBBB", "<ZPI_Z01 xmlns=\"urn:hl7-org:v2xml\">"},
        {"ZAU|aaaaaa|BBBB", "<ZPI_Z01 xmlns=\"urn:hl7-org:v2xml\">"},
    };
    // Ten scenarios in two forms give 20 rows. The flag serves as the column index: false is 0,
    // true is 1.
    for (int i = 0; i < 10; ++i)
      for (bool xml : {false, true})
        QTest::addRow("%s %s", Scenarios()[i].Name.data(), xml ? "XML" : "ER7")
            << i << xml << QString::fromUtf8(marks[i][xml]);
  }

  void everyScenarioButtonWritesItsScenario() {
    QFETCH(int, index);
    QFETCH(bool, xml);
    QFETCH(QString, mark);
    const TVKScenario& scenario = Scenarios()[index];
    // Looks the button up by the caption in the table, so a scenario without a button of that
    // caption fails at the next check.
    QPushButton* button =
        ButtonCaptioned(QString::fromUtf8(scenario.Caption.data(), int(scenario.Caption.size())));
    QVERIFY(button);
    FForm->Memo1->setPlainText(QStringLiteral("earlier"));
    FForm->chkAsXML->setChecked(xml);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(FCloser.Texts.isEmpty(), qPrintable(FCloser.Texts.join('\n')));

    QStringList expected = Expected(scenario.Run, xml);
    // The advanced creates replace the memo's text; the others add to it.
    if (scenario.Name != "create-advanced" && scenario.Name != "create-path-advanced")
      expected.prepend(QStringLiteral("earlier"));
    // The window and the comparison run the scenario at different moments, so creation times are
    // masked on both sides.
    QCOMPARE(Masked(MemoLines()), Masked(expected));
    QVERIFY2(MemoLines().contains(mark), qPrintable(mark));
  }

  void sameButtonTwiceAddsItsLinesTwice() {
    FForm->Memo1->clear();
    FForm->chkAsXML->setChecked(false);
    QTest::mouseClick(FForm->bParseMessage, Qt::LeftButton);
    const QStringList once = MemoLines();
    QCOMPARE(once.size(), 4);
    QTest::mouseClick(FForm->bParseMessage, Qt::LeftButton);
    // Four lines twice, with nothing replaced and no separator between the runs.
    QCOMPARE(MemoLines(), once + once);
  }

  void parseWithPathAdvancedIgnoresTheCheckBox() {
    QStringList seen[2];
    for (bool xml : {false, true}) {
      FForm->Memo1->clear();
      FForm->chkAsXML->setChecked(xml);
      QTest::mouseClick(FForm->bParseMessagePathAdv, Qt::LeftButton);
      seen[xml] = MemoLines();
    }
    // Four leading lines, one of them empty, and 21 results. A fixed count keeps two empty outputs
    // from passing as equal.
    QCOMPARE(seen[0].size(), 25);
    QCOMPARE(seen[1], seen[0]);
  }

  void parseCustomButtonsChangeNothing() {
    for (bool xml : {false, true}) {
      FForm->chkAsXML->setChecked(xml);
      FForm->Memo1->setPlainText(QStringLiteral("one\ntwo"));
      for (QPushButton* button : {FForm->bParseCustomMessage, FForm->bParseCustomMessageWithPath})
        QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(FForm->Memo1->toPlainText(), QStringLiteral("one\ntwo"));
      QCOMPARE(FForm->chkAsXML->isChecked(), xml);
    }
    // The buttons must not raise a message either; the window text and the check box were compared
    // in the loop.
    QVERIFY(FCloser.Texts.isEmpty());
    QVERIFY(FForm->isVisible());
  }

  void pictureAfterAScenarioIsNotBlank() {
    FForm->Memo1->clear();
    FForm->chkAsXML->setChecked(false);
    QTest::mouseClick(FForm->bParseMessage, Qt::LeftButton);
    QTest::mouseClick(FForm->bMessageCreate, Qt::LeftButton);
    const QImage image = FForm->grab().toImage();
    // The picture is measured in device pixels, so the form's size is multiplied by the scale of
    // the display.
    QCOMPARE(image.size(), FForm->size() * image.devicePixelRatio());
    QVERIFY(image.save(QStringLiteral(VK_PICTURE_PATH)));
    // Text was drawn: the memo's area holds many pixels of more than one colour.
    const QImage memo = image.copy(FForm->Memo1->geometry());
    QSet<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < memo.height(); ++y)
      for (int x = 0; x < memo.width(); ++x) {
        colours.insert(memo.pixel(x, y));
        // The comparison adds 1 for each dark pixel; qGray runs from 0 for black to 255 for white.
        dark += qGray(memo.pixel(x, y)) < 100;
      }
    // Frame and scroll bars alone give a few colours, while drawn text adds many shades along its
    // edges. Both limits are kept loose so that a change of font does not break the test.
    QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
  }

  void closeClosesTheWindow() {
    QTest::mouseClick(FForm->bClose, Qt::LeftButton);
    // FForm still owns the window after it is closed, so it can be asked whether it is visible.
    QVERIFY(!FForm->isVisible());
  }
};

} // namespace vk

// The platform is chosen before the application object exists, because Qt reads the variable while
// building it. The test object is declared after the application and is therefore destroyed first,
// as its window must be gone before the application ends.
int main(int argc, char** argv) {
  // The test draws on Qt's offscreen platform, with or without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vk::TestForm1 test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
