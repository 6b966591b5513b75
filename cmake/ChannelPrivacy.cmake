# The page channel's state is written only in src/site: a file elsewhere that writes it does not
# compile, nor does a PageChannelProbe of its own outside the tests' build (whose targets alone get
# TQ_PAGE_CHANNEL_PROBE). Each case of tests/layout/channel-writes/write.cpp is compiled on its own;
# the first (reading the state) and the last (that probe with the tests' switch) must compile, so
# the others fail for the right reason.
function(tq_check_channel_privacy)
    set(source ${CMAKE_SOURCE_DIR}/tests/layout/channel-writes/write.cpp)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    foreach(case RANGE 0 10)
        set(defines -DTQ_CASE=${case} -DQT_NO_KEYWORDS)
        if(case EQUAL 10)
            list(APPEND defines -DTQ_PAGE_CHANNEL_PROBE)
        endif()
        try_compile(compiled ${CMAKE_BINARY_DIR}/channel-writes/${case}
            SOURCES ${source}
            CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_SOURCE_DIR}/src;${CMAKE_BINARY_DIR}/generated"
            COMPILE_DEFINITIONS ${defines}
            LINK_LIBRARIES Qt6::Core Qt6::Network Qt6::DBus
            CXX_STANDARD 20
            OUTPUT_VARIABLE output)
        if(case EQUAL 0 AND NOT compiled)
            message(FATAL_ERROR "Reading the page channel's state does not compile:\n${output}")
        elseif(case EQUAL 10 AND NOT compiled)
            message(FATAL_ERROR "The tests' PageChannelProbe does not compile with the tests' switch:\n${output}")
        elseif(case GREATER 0 AND case LESS 10 AND compiled)
            message(FATAL_ERROR "Case ${case} of ${source} writes the page channel's state from outside src/site and compiles")
        endif()
    endforeach()
    message(STATUS "The page channel's state is written only in src/site and by the tests' probe")
endfunction()
