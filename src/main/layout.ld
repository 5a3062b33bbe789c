/* The game's code laid out so that what every game runs lies together: the
 * terminal library, the records, and what only an exception or an error
 * report runs, placed apart from the rest. The system maps a program's code
 * in blocks of several pages around each page it touches, so code that runs,
 * spread among code that does not, keeps both in memory. Only the placement
 * changes: this is added to the linker's own script, and what it does not
 * name stays where that script puts it. */
SECTIONS
{
  .text.apart :
  {
    *libncursesw.a:*(.text .text.*)
    *libtinfo.a:*(.text .text.*)
    *libmorv_record.a:*(.text .text.*)
    *libmorv_main.a:records.cpp.o(.text .text.*)
    *libgcc_eh.a:*(.text .text.*)
    *libstdc++.a:cp-demangle.o(.text .text.*)
    *libstdc++.a:eh_*.o(.text .text.*)
    *libstdc++.a:vterminate.o(.text .text.*)
    *libstdc++.a:*type_info.o(.text .text.*)
    *libstdc++.a:functexcept.o(.text .text.*)
    *libstdc++.a:*stdexcept.o(.text .text.*)
  }
}
INSERT BEFORE .text;
