# Each subsystem of the library is a "part": a static library of its own, so the
# tests and the command-line host reach its internal routines, and a share of the
# sources of liblodestat.so, which exports only the 27 marked functions.
#
#   lodestat_part(NAME sources... [DEPENDS part...] [LIBS target...])
#
# creates lodestat_<NAME>; DEPENDS names other parts this one calls.
function(lodestat_part name)
    cmake_parse_arguments(PART "" "" "DEPENDS;LIBS" ${ARGN})
    set(target lodestat_${name})
    if(PART_UNPARSED_ARGUMENTS)
        add_library(${target} STATIC ${PART_UNPARSED_ARGUMENTS})
        set(scope PUBLIC)
    else()
        # A part with nothing written yet still carries its dependencies.
        add_library(${target} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${target} ${scope} LODESTAT_BUILDING)
    target_link_libraries(${target} ${scope} lodestat_headers afx borebank ${PART_LIBS})
    foreach(dep IN LISTS PART_DEPENDS)
        target_link_libraries(${target} ${scope} lodestat_${dep})
    endforeach()
    set(sources "")
    foreach(src IN LISTS PART_UNPARSED_ARGUMENTS)
        list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY LODESTAT_PART_SOURCES ${sources})
    set_property(GLOBAL APPEND PROPERTY LODESTAT_PART_LIBS ${PART_LIBS})
    set_property(GLOBAL APPEND PROPERTY LODESTAT_PARTS ${target})
endfunction()

#   lodestat_existing(out files...)
# The files of the list that exist in the current source folder: a part lists every
# file it is made of, and one that is not written yet is simply left out.
function(lodestat_existing out)
    set(found "")
    foreach(file IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
            list(APPEND found ${file})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
