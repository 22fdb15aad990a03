// Qt's own texts that this window can show, with the Qt class each is asked under (the
// catalogue entry's context). Qt 6.4 asks for these when it builds a message box, the
// context menus of the text fields and the memo, and when a file cannot be opened or
// created (the reason that follows "Cannot open file"). Not compiled; extracted with
// --keyword=NC_:1c,2 by scripts/update-po.

const char *const QtTexts[][2] = {
    // message boxes
    NC_("QPlatformTheme", "OK"),
    NC_("QPlatformTheme", "Cancel"),
    // a line edit's context menu (date and spin fields)
    NC_("QLineEdit", "&Undo"),
    NC_("QLineEdit", "&Redo"),
    NC_("QLineEdit", "Cu&t"),
    NC_("QLineEdit", "&Copy"),
    NC_("QLineEdit", "&Paste"),
    NC_("QLineEdit", "Delete"),
    NC_("QLineEdit", "Select All"),
    // the memo's context menu
    NC_("QWidgetTextControl", "&Undo"),
    NC_("QWidgetTextControl", "&Redo"),
    NC_("QWidgetTextControl", "Cu&t"),
    NC_("QWidgetTextControl", "&Copy"),
    NC_("QWidgetTextControl", "Copy &Link Location"),
    NC_("QWidgetTextControl", "&Paste"),
    NC_("QWidgetTextControl", "Delete"),
    NC_("QWidgetTextControl", "Select All"),
    // a spin box's context menu (the calendar's year field)
    NC_("QAbstractSpinBox", "&Select All"),
    NC_("QAbstractSpinBox", "&Step up"),
    NC_("QAbstractSpinBox", "Step &down"),
    // key names in the menus' shortcuts
    NC_("QShortcut", "Shift"),
    NC_("QShortcut", "Del"),
    // why a file could not be opened or created
    NC_("QIODevice", "Permission denied"),
    NC_("QIODevice", "No such file or directory"),
    NC_("QIODevice", "Too many open files"),
    NC_("QIODevice", "No space left on device"),
    NC_("QIODevice", "file to open is a directory"),
    NC_("QIODevice", "Unknown error"),
    NC_("QSaveFile", "Filename refers to a directory"),
    NC_("QSaveFile", "Existing file %1 is not writable"),
    NC_("QSaveFile", "Writing canceled by application"),
};
