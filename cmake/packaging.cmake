# What an install carries besides the tool, and the Debian package that
# `cpack` makes of it (from the build directory). The manual page and the
# changelog go compressed, as Debian wants them, with gzip -n so that the
# bytes do not depend on the build's time or file names.
include(GNUInstallDirs)

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog keyrake_changelog_head LIMIT_COUNT 1)
if(NOT keyrake_changelog_head MATCHES "^keyrake \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog does not begin with version ${PROJECT_VERSION}: "
                  "'${keyrake_changelog_head}'")
endif()

find_program(KEYRAKE_GZIP gzip)
set(keyrake_man_page ${PROJECT_SOURCE_DIR}/man/keyrake.1)
set(keyrake_check_man_page ${PROJECT_SOURCE_DIR}/man/keyrake-check.1)
set(keyrake_reindex_man_page ${PROJECT_SOURCE_DIR}/man/keyrake-reindex.1)
set(keyrake_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(KEYRAKE_GZIP)
  set(keyrake_docs ${CMAKE_BINARY_DIR}/docs)
  add_custom_command(
    OUTPUT ${keyrake_docs}/keyrake.1.gz ${keyrake_docs}/keyrake-check.1.gz ${keyrake_docs}/keyrake-reindex.1.gz
           ${keyrake_docs}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${keyrake_docs}
    COMMAND ${CMAKE_COMMAND} -E copy ${keyrake_man_page} ${keyrake_check_man_page} ${keyrake_reindex_man_page}
            ${keyrake_changelog} ${keyrake_docs}
    COMMAND ${KEYRAKE_GZIP} -n -9 -f ${keyrake_docs}/keyrake.1 ${keyrake_docs}/keyrake-check.1
            ${keyrake_docs}/keyrake-reindex.1 ${keyrake_docs}/changelog
    DEPENDS ${keyrake_man_page} ${keyrake_check_man_page} ${keyrake_reindex_man_page} ${keyrake_changelog}
    COMMENT "Compressing the manual pages and the changelog"
    VERBATIM)
  add_custom_target(keyrake_docs ALL
    DEPENDS ${keyrake_docs}/keyrake.1.gz ${keyrake_docs}/keyrake-check.1.gz ${keyrake_docs}/keyrake-reindex.1.gz
            ${keyrake_docs}/changelog.gz)
  set(keyrake_man_page ${keyrake_docs}/keyrake.1.gz)
  set(keyrake_check_man_page ${keyrake_docs}/keyrake-check.1.gz)
  set(keyrake_reindex_man_page ${keyrake_docs}/keyrake-reindex.1.gz)
  set(keyrake_changelog ${keyrake_docs}/changelog.gz)
endif()

install(TARGETS keyrake keyrake-check keyrake-reindex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${keyrake_man_page} ${keyrake_check_man_page} ${keyrake_reindex_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${keyrake_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME keyrake)
set(CPACK_PACKAGE_VENDOR "the keyrake authors")
set(CPACK_PACKAGE_CONTACT "keyrake maintainers <keyrake@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wraps nothing itself: lines under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "keyrake prints the inner structure of a dBASE III index file (.ndx), a"
  "Clipper index (.ntx) or a dBASE IV production index of many tags (.mdx):"
  "the fields of its header, then every node page of its B-trees, depth"
  "first, with each entry's child page, record number and key."
  "It prints the same bytes on every machine, only reads the index, and is"
  "safe to point at damaged files and at files that are not indexes at all."
  "keyrake-check says what is wrong with an index, where and why, and"
  "whether it agrees with its table (.dbf): every record under its key."
  "keyrake-reindex writes a sound index from the table, as dBASE III's"
  "INDEX ON lays it out, beside its name and renamed into place when whole.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
include(CPack)
