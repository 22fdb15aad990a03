// The window's own texts, kept here for extraction because xgettext cannot read the
// designer file: keep this list in step with src/selector/fxmain.ui. Not compiled.
// Extracted with --keyword=N_ by scripts/update-po.

const char *const WindowTexts[] = {
    N_("Selector"),
    N_("From:"),
    N_("To:"),
    N_("Date:"),
    N_("Between"),
    N_("and"),
    N_("&Ok"),
    N_("&Cancel"),
    N_("Confirm modification and close the dialog box"),
    N_("Cancel modification and close the dialog box"),
    N_("Type to filter the list"),
    // TRANSLATORS: %1 is the number of selected items of the list, shown or hidden.
    N_("%1 selected"),
};
