# The README and the manual page say the same about the request and the window:
# Rscript docs.R <source folder>
# Every key of the README's request tables is described in the manual page, and both name
# the window's caption as each catalogue translates it.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1L) stop("usage: Rscript docs.R <source folder>")
root <- normalizePath(args[1L])
readme <- readLines(file.path(root, "README.md"), encoding = "UTF-8")
man <- readLines(file.path(root, "docs", "quillon.1"), encoding = "UTF-8")
problems <- character()

# The request keys: the first column of the tables under "How a caller uses it", each
# a name or names in backticks, such as | `range.type`, `range.min`, `range.max` |.
headings <- cumsum(startsWith(readme, "## "))
section <- headings == headings[readme == "## How a caller uses it"]
rows <- grep("^\\| `[a-z.]+`", readme[section], value = TRUE)
first <- sub("^\\| ([^|]*)\\|.*$", "\\1", rows)
keys <- unique(unlist(regmatches(first, gregexpr("(?<=`)[a-z][a-z.]*(?=`)", first, perl = TRUE))))
if (length(keys) < 10L) problems <- c(problems, sprintf("only %d request keys found in the README", length(keys)))

# In the manual page a key is set in bold on a tagged paragraph's line: .B key, .BR a ", " b.
tagged <- grep("^\\.(B|BR) ", man[c(FALSE, man[-length(man)] == ".TP")], value = TRUE)
described <- unlist(regmatches(tagged, gregexpr("[a-z][a-z.]*[a-z]", tagged)))
for (key in setdiff(keys, described)) {
  problems <- c(problems, sprintf("the manual page does not describe the request key %s", key))
}

# The caption as the catalogues translate it, the groff escape for é read as the letter.
groff <- function(x) gsub("\\('e", "\u00e9", x, fixed = TRUE)
for (po in list.files(file.path(root, "locale"), pattern = "\\.po$", full.names = TRUE)) {
  lines <- readLines(po, encoding = "UTF-8")
  at <- which(lines == "msgid \"Selector\"")
  caption <- sub("^msgstr \"(.*)\"$", "\\1", lines[at + 1L])
  if (!length(caption)) next
  for (doc in list(list("README.md", readme), list("quillon.1", groff(man)))) {
    if (!any(grepl(caption, doc[[2]], fixed = TRUE))) {
      problems <- c(problems, sprintf("%s does not name the caption \"%s\" of %s", doc[[1]], caption, basename(po)))
    }
  }
}

if (length(problems)) {
  writeLines(problems)
  quit(status = 1L)
}
cat(sprintf("README and manual page agree: %d request keys, the captions of the catalogues\n", length(keys)))
