#include "controls/designpalette.h"

#include <QColor>

QPalette DesignPalette() {
  // The design fixes the window's colours (a cream window, white title panel and lists);
  // taking the rest from the desktop would put a dark scheme's light text on them. All
  // roles are set, so that nothing of the desktop's palette is left to mix in.
  const QColor window(247, 247, 239);
  const QColor ink(0, 0, 0);
  const QColor paper(255, 255, 255);
  const QColor button(240, 240, 240);
  // Grey text (placeholders, days of other months, disabled texts): 5.2:1 on white.
  const QColor grey(109, 109, 109);
  // The selection: white on it is 5.6:1.
  const QColor highlight(0, 102, 204);

  QPalette palette;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, disabled ? grey : ink);
    palette.setColor(group, QPalette::Base, disabled ? button : paper);
    palette.setColor(group, QPalette::AlternateBase, window);
    palette.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(group, QPalette::ToolTipText, ink);
    palette.setColor(group, QPalette::PlaceholderText, grey);
    palette.setColor(group, QPalette::Text, disabled ? grey : ink);
    palette.setColor(group, QPalette::Button, button);
    palette.setColor(group, QPalette::ButtonText, disabled ? grey : ink);
    palette.setColor(group, QPalette::BrightText, paper);
    palette.setColor(group, QPalette::Light, paper);
    palette.setColor(group, QPalette::Midlight, QColor(227, 227, 227));
    palette.setColor(group, QPalette::Mid, QColor(160, 160, 160));
    palette.setColor(group, QPalette::Dark, QColor(160, 160, 160));
    palette.setColor(group, QPalette::Shadow, QColor(105, 105, 105));
    palette.setColor(group, QPalette::Highlight, disabled ? grey : highlight);
    palette.setColor(group, QPalette::HighlightedText, paper);
    palette.setColor(group, QPalette::Link, QColor(0, 0, 238));
    palette.setColor(group, QPalette::LinkVisited, QColor(85, 26, 139));
  }
  return palette;
}
