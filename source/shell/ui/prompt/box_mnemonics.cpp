#include "shell/ui/prompt/box_mnemonics.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSet>
#include <QString>

namespace {

struct StandardText {
  QMessageBox::StandardButton button;
  const char* text;
};

constexpr StandardText kStandardTexts[] = {
    {QMessageBox::Ok, "&OK"},         {QMessageBox::Cancel, "&Cancel"}, {QMessageBox::Yes, "&Yes"},
    {QMessageBox::No, "&No"},         {QMessageBox::Abort, "&Abort"},   {QMessageBox::Retry, "&Retry"},
    {QMessageBox::Ignore, "&Ignore"}, {QMessageBox::Close, "&Close"},
};

// The standard button's text with its mnemonic, when the button still shows
// the toolkit's own word for it; else empty.
QString StandardTextFor(const QMessageBox& box, QAbstractButton* button) {
  const QMessageBox::StandardButton which = box.standardButton(button);
  for (const StandardText& entry : kStandardTexts) {
    if (entry.button != which) continue;
    const QString text = entry.text;
    return QString(text).remove('&').compare(button->text(), Qt::CaseInsensitive) == 0 ? text : QString();
  }
  return {};
}

// The letter after the first single '&' ("&&" is a literal ampersand),
// lower-cased; null when the text has none.
QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text.at(i) != '&') continue;
    if (text.at(i + 1) != '&') return text.at(i + 1).toLower();
    ++i;
  }
  return {};
}

// The text with '&' before its first letter that is not taken yet.
QString WithFreeMnemonic(const QString& text, QSet<QChar>& taken) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i).toLower();
    if (!c.isLetterOrNumber() || taken.contains(c)) continue;
    taken.insert(c);
    return text.left(i) + '&' + text.mid(i);
  }
  return text;
}

}  // namespace

bool HasMnemonic(const QString& text) { return !MnemonicOf(text).isNull(); }

void GiveButtonsMnemonics(QMessageBox& box) {
  const QList<QAbstractButton*> buttons = box.buttons();
  QSet<QChar> taken;
  for (QAbstractButton* button : buttons) {
    if (HasMnemonic(button->text())) taken.insert(MnemonicOf(button->text()));
  }
  for (QAbstractButton* button : buttons) {
    if (HasMnemonic(button->text())) continue;
    const QString standard = StandardTextFor(box, button);
    if (standard.isEmpty() || taken.contains(MnemonicOf(standard))) continue;
    button->setText(standard);
    taken.insert(MnemonicOf(standard));
  }
  for (QAbstractButton* button : buttons) {
    if (!HasMnemonic(button->text())) button->setText(WithFreeMnemonic(button->text(), taken));
  }
}
