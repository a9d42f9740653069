# Configures a throw-away project holding one solver/core source that includes an analysis
# header and expects the configure to fail with the message naming the broken folder rule;
# then configures it again without that include and expects success. The same for an element
# kernel, a physics service and an equation solver that include the analysis control.
# Run as: cmake -DQX_SOURCE_DIR=<repository> -DQX_WORK_DIR=<scratch folder> -P <this file>
set(project ${QX_WORK_DIR}/folder_rules_project)
file(REMOVE_RECURSE ${project})
file(MAKE_DIRECTORY ${project}/solver/core ${project}/solver/elements ${project}/platform/win)
file(WRITE ${project}/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.22)\n"
  "project(FolderRules NONE)\n"
  "include(${QX_SOURCE_DIR}/cmake/Folders.cmake)\n"
  "qx_check_folder_rules()\n")
file(WRITE ${project}/platform/win/window.h "#pragma once\n#include \"win/other.h\"\n")

# expect_failure: TRUE with the texts the refusal must show as further arguments.
function(configure_project expect_failure)
  file(REMOVE_RECURSE ${project}/build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(expect_failure)
    if(result EQUAL 0)
      message(FATAL_ERROR "an include that breaks a folder rule was accepted:\n${all}")
    endif()
    foreach(expected ${ARGN})
      string(FIND "${all}" "${expected}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "the refusal does not name \"${expected}\":\n${all}")
      endif()
    endforeach()
  elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "a clean tree was refused:\n${all}")
  endif()
endfunction()

file(WRITE ${project}/solver/core/reader.cpp
  "#include \"core/mdb.h\"\n#include \"analysis/entry.h\"\nint f() { return 0; }\n")
configure_project(TRUE "solver/core includes no header of another solver folder"
                  "solver/core/reader.cpp: #include \"analysis/entry.h\"")
file(WRITE ${project}/solver/core/reader.cpp "#include \"core/mdb.h\"\nint f() { return 0; }\n")
configure_project(FALSE)
# The element kernels, the physics services and the equation solvers get the analysis settings
# from their callers: an include of the analysis control from any of them is refused.
foreach(folder elements physics equations)
  file(MAKE_DIRECTORY ${project}/solver/${folder})
  file(WRITE ${project}/solver/${folder}/kernel.cpp
    "#include \"core/mdb.h\"\n#include \"analysis/control.h\"\nint g() { return 0; }\n")
  configure_project(TRUE "solver/${folder} includes no analysis or app header"
                    "solver/${folder}/kernel.cpp: #include \"analysis/control.h\"")
  file(WRITE ${project}/solver/${folder}/kernel.cpp
    "#include \"core/mdb.h\"\nint g() { return 0; }\n")
  configure_project(FALSE)
endforeach()
file(REMOVE_RECURSE ${project})
