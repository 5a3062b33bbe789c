# SPDX-License-Identifier: MIT
# Writes the large seeds of the word-file fuzzer into OUT: lines at, just past
# and far past the 1 MiB (1,048,576-byte) bound of a line, a file of line feeds,
# and short rows followed by a long line.
file(MAKE_DIRECTORY ${OUT})
string(REPEAT "x" 1024 kib)
string(REPEAT "${kib}" 1024 mib)
file(WRITE ${OUT}/line-1MiB "${mib}\r\nthe next row\r\n")
file(WRITE ${OUT}/line-1MiB-and-a-byte "${mib}y\r\nnever read\r\n")
string(REPEAT "${kib}" 512 half)
file(WRITE ${OUT}/rows-then-a-line-of-1.5MiB "one\r\ntwo\r\nthree\r\n${mib}${half}\r\nnever read\r\n")
string(REPEAT "\n" 1024 lfs)
string(REPEAT "${lfs}" 2048 lfs)
file(WRITE ${OUT}/2MiB-of-line-feeds "${lfs}")
