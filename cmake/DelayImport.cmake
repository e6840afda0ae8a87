# delay_import(TARGET DLL FUNCTION...): TARGET imports FUNCTION... of DLL
# only when the first of them is called, not when the program starts.
#
# The notifier calls the common controls only before its first dialog; a
# DLL imported the usual way is loaded, with all it needs itself, before
# WinMain, which costs every start and keeps its pages resident all day.
# The delay-import library comes from dlltool; the helper that loads the
# DLL on the first call is in mingw-w64's runtime (libmingwex). The DLL is
# found as a DLL imported at start would be: the manifest's side-by-side
# version first.
function(delay_import target dll)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${dll}-delay.def)
  set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${dll}-delay.a)
  set(text "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(function IN LISTS ARGN)
    # The 32-bit names carry the size of their arguments: FUNCTION@BYTES, or
    # FUNCTION alone for one pointer; the 64-bit names carry none.
    string(REGEX REPLACE "@[0-9]+$" "" name "${function}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      if(name STREQUAL function)
        string(APPEND text "${function}@4\n")
      else()
        string(APPEND text "${function}\n")
      endif()
    else()
      string(APPEND text "${name}\n")
    endif()
  endforeach()
  file(WRITE ${def} "${text}")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
    set(kill_at --kill-at)
  else()
    set(machine i386:x86-64)
    set(kill_at)
  endif()
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} --machine ${machine} ${kill_at} --input-def ${def} --output-delaylib ${lib}
    DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_${dll}_delay DEPENDS ${lib})
  add_dependencies(${target} ${target}_${dll}_delay)
  target_link_libraries(${target} PRIVATE ${lib})
endfunction()
