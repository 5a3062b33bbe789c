# SPDX-License-Identifier: MIT
# Run by cpack just before it packs: every directory of the package is 0755,
# whatever the umask of whoever builds it (cpack makes usr/ itself, with the
# builder's umask).
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -type d -exec chmod 0755 {} +
  RESULT_VARIABLE morv_dir_modes)
if(NOT morv_dir_modes EQUAL 0)
  message(FATAL_ERROR "could not make the package's directories 0755")
endif()
