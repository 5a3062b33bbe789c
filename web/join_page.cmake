# SPDX-License-Identifier: MIT
# Joins the page's script files (web/page/) into one morv-page.js at build time:
# one function scope around them all, so that the page's names stay its own
# (only window.morv is meant for others) and the page needs no modules, which a
# page opened from file:// could not load.
#   cmake -DOUT=FILE -DSOURCES=a.js,b.js,... -P join_page.cmake
string(REPLACE "," ";" sources "${SOURCES}")
set(names)
foreach(f ${sources})
  get_filename_component(name ${f} NAME)
  list(APPEND names ${name})
endforeach()
list(JOIN names ", " names)
set(text "// The page around the game, joined from web/page/ at build time: ${names}.\n(function () {\n'use strict';\n")
foreach(f ${sources})
  file(READ ${f} body)
  get_filename_component(name ${f} NAME)
  string(APPEND text "\n// ==== ${name} ====\n${body}")
endforeach()
string(APPEND text "})();\n")
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
