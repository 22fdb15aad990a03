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
};
