cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks that the program, its menu entry, its icons and
# its translations land where a freedesktop desktop and the program look for them. Run by CTest:
# cmake -DBUILD_DIR=... -DPREFIX=... -P
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/InstallIntoScratchPrefix.cmake)
foreach(f bin/tolvane bin/tolvane-cli share/applications/tolvane.desktop share/icons/hicolor/scalable/apps/tolvane.svg
          share/icons/hicolor/16x16/apps/tolvane.png share/icons/hicolor/32x32/apps/tolvane.png
          share/icons/hicolor/48x48/apps/tolvane.png share/tolvane/translations/tolvane_en.qm)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/tolvane.desktop" entry)
foreach(line "Exec=tolvane" "Icon=tolvane" "Type=Application" "Name=Tolvane")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "tolvane.desktop lacks ${line}")
  endif()
endforeach()
# Each PNG holds the size its folder promises: width and height sit in the IHDR chunk at bytes 16-23.
foreach(size 16 32 48)
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tolvane.png" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 16 dims)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" expected "${expected}")
  string(LENGTH "${expected}" len)
  if(len EQUAL 1)
    set(expected "0${expected}")
  endif()
  if(NOT dims STREQUAL "000000${expected}000000${expected}")
    message(FATAL_ERROR "icon ${size}: IHDR says ${dims}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
