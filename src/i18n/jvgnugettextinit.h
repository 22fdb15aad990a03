#pragma once
// The start-up step that fills the translation ignore list with the program's rules.

// Registers, in this order: TAction category and helpKeyword, QWidget helpKeyword and
// imeName, QDialog helpFile, QFont as a whole, THelpContents helpKeyword.
void JvGnuGettextInitStartup();
