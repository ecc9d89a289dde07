#pragma once
// Every button of a box answers to Alt and a letter of its own: the
// standard buttons (OK, Cancel, Retry, ...) to their first letter, a named
// button without a mnemonic to its first letter that no other button of
// the box has taken. A button that has one keeps it.

class QMessageBox;
class QString;

void GiveButtonsMnemonics(QMessageBox& box);

// True when the text marks a letter as its mnemonic ("&Retry").
bool HasMnemonic(const QString& text);
