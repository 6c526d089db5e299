# The Windows zip, tavik-<version>-win64.zip: one folder with the three
# programs (linked statically, so no DLL lies beside them), the default show
# beside tavik.exe, a README for Windows users, the project's licence and
# the licence of every library the programs contain. The generators run on
# the build machine, so the show comes from a native build: scripts/windows.sh
# writes it and names its folder in TAVIK_SHOW_FILES, and the libraries'
# licences in TAVIK_LICENSES_DIR.
set(TAVIK_SHOW_FILES "" CACHE PATH "Folder holding the default Tavik.res and RirudIri.xm for the zip")
set(TAVIK_LICENSES_DIR "" CACHE PATH "Folder holding the licence texts of the libraries linked in")
tavik_requires(found "the Windows zip" tavik tavikres tavikcap)
if(NOT found)
  return()
endif()
if(NOT EXISTS "${TAVIK_SHOW_FILES}/Tavik.res" OR NOT EXISTS "${TAVIK_SHOW_FILES}/RirudIri.xm"
   OR NOT IS_DIRECTORY "${TAVIK_LICENSES_DIR}")
  message(STATUS "Leaving out the Windows zip: TAVIK_SHOW_FILES and TAVIK_LICENSES_DIR name no show "
                 "and licences (scripts/windows.sh --package sets them)")
  return()
endif()

install(TARGETS tavik tavikres tavikcap RUNTIME DESTINATION .)
install(FILES ${TAVIK_SHOW_FILES}/Tavik.res ${TAVIK_SHOW_FILES}/RirudIri.xm DESTINATION .)
install(FILES README-windows.txt DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY ${TAVIK_LICENSES_DIR}/ DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tavik)
set(CPACK_PACKAGE_VENDOR "The Tavik developers")
set(CPACK_PACKAGE_FILE_NAME tavik-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
