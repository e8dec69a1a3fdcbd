# Installs like a desktop application and packages as a distribution would take it:
# `cmake --install` writes the program, its menu entry, icons, AppStream metainfo, manual
# pages, bash completion, copyright and changelog; `cpack -G DEB` in the build folder makes a
# Debian package of the same files, the program stripped.
# scripts/package_check.sh builds the package and runs lintian on it.

set(VORNAK_APP_ID org.vornak.Vornak)
# The window program's module (src/CMakeLists.txt) goes into ${CMAKE_INSTALL_LIBDIR}/vornak;
# the program loads it by its path from the executable's folder, so it needs no RPATH. The
# package's strip covers every ELF file it holds, and dpkg-shlibdeps reads each one's
# dependencies.
# The subcommands, each with its own manual page vornak-NAME.1.
set(VORNAK_SUBCOMMANDS list install restore backups render check export import tune loop propose)

if(VORNAK_BUILD_GUI)
  find_program(VORNAK_HELP2MAN help2man REQUIRED)
  find_program(VORNAK_GZIP gzip REQUIRED)
  find_program(VORNAK_RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(VORNAK_PARSECHANGELOG dpkg-parsechangelog REQUIRED)

  set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  # The changelog's latest entry dates the generated files, so a rebuild gives the same bytes.
  execute_process(COMMAND ${VORNAK_PARSECHANGELOG} -l ${changelog} -S Timestamp OUTPUT_VARIABLE changelog_epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  set(out ${CMAKE_BINARY_DIR}/packaging)
  set(man_pages ${out}/man/vornak.1.gz)
  set(subcommand_pages "")
  foreach(sub IN LISTS VORNAK_SUBCOMMANDS)
    list(APPEND subcommand_pages vornak-${sub})
  endforeach()
  list(JOIN subcommand_pages "," see_also)
  add_custom_command(
    OUTPUT ${out}/man/vornak.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM_DIR=$<TARGET_FILE_DIR:vornak> -DSUBCOMMAND= -DVERSION=${PROJECT_VERSION}
            -DINCLUDE=${PROJECT_SOURCE_DIR}/packaging/man/vornak.h2m -DSEE_ALSO=${see_also} -DEPOCH=${changelog_epoch}
            -DHELP2MAN=${VORNAK_HELP2MAN} -DGZIP=${VORNAK_GZIP} -DOUTPUT=${out}/man/vornak.1
            -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS vornak ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake ${PROJECT_SOURCE_DIR}/packaging/man/vornak.h2m
    COMMENT "Writing the manual page vornak.1" VERBATIM)
  foreach(sub IN LISTS VORNAK_SUBCOMMANDS)
    add_custom_command(
      OUTPUT ${out}/man/vornak-${sub}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/man
      COMMAND ${CMAKE_COMMAND} -DPROGRAM_DIR=$<TARGET_FILE_DIR:vornak> -DSUBCOMMAND=${sub} -DVERSION=${PROJECT_VERSION}
              -DSEE_ALSO=vornak -DEPOCH=${changelog_epoch} -DHELP2MAN=${VORNAK_HELP2MAN} -DGZIP=${VORNAK_GZIP}
              -DOUTPUT=${out}/man/vornak-${sub}.1 -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
      DEPENDS vornak ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
      COMMENT "Writing the manual page vornak-${sub}.1" VERBATIM)
    list(APPEND man_pages ${out}/man/vornak-${sub}.1.gz)
  endforeach()

  add_custom_command(
    OUTPUT ${out}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${changelog} ${out}/changelog
    COMMAND ${VORNAK_GZIP} -9nf ${out}/changelog
    DEPENDS ${changelog}
    COMMENT "Compressing the changelog" VERBATIM)

  add_custom_command(
    OUTPUT ${out}/icons/48x48/vornak.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/48x48
    COMMAND ${VORNAK_RSVG_CONVERT} --width=48 --height=48 --format=png --output=${out}/icons/48x48/vornak.png
            ${PROJECT_SOURCE_DIR}/data/vornak.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/data/vornak.svg
    COMMENT "Drawing the 48x48 icon" VERBATIM)

  # Part of the default build: cpack packages what the build made and builds nothing itself.
  add_custom_target(vornak_package_files ALL DEPENDS ${man_pages} ${out}/changelog.gz ${out}/icons/48x48/vornak.png)

  install(FILES data/${VORNAK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/vornak.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${out}/icons/48x48/vornak.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
  install(FILES data/${VORNAK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/vornak.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vornak)
  install(FILES packaging/copyright ${out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# cpack packages what the build made; it does not build the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME vornak)
set(CPACK_PACKAGE_VENDOR "Vornak developers")
set(CPACK_PACKAGE_CONTACT "Vornak developers <dev@vornak.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Edit, preview and install the engine sounds of a historic racing simulator")
# Read here, not through CPACK_PACKAGE_DESCRIPTION_FILE, which cpack escapes for XML (' as &apos;).
file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vornak.invalid/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries off the program; the Qt platform plugin the window
# loads at run time is no link of it, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libssl3 holds libcrypto, which the program loads by name (so dpkg-shlibdeps cannot see it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libssl3")
# Qt's Wayland platform plugin: without it a Wayland session warns and falls back to X11.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Every file's time in the package is SOURCE_DATE_EPOCH (cpack reads it), by default the
# changelog's latest entry: two package builds of the same source give the same bytes.
if(changelog_epoch)
  set(VORNAK_CPACK_CONFIG ${CMAKE_BINARY_DIR}/vornak_cpack_config.cmake)
  file(WRITE ${VORNAK_CPACK_CONFIG}
       "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${changelog_epoch})\nendif()\n")
  set(CPACK_PROJECT_CONFIG_FILE ${VORNAK_CPACK_CONFIG})
endif()
# Stripped: 1 MB instead of 23. (CPack's -dbgsym package is no clean .ddeb: its md5sums name
# the staging folder's paths, and it has no copyright or changelog.)
set(CPACK_STRIP_FILES ON)
include(CPack)
