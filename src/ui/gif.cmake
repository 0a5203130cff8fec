# The GIF block walker (portable) and, on Windows, the picture control that plays a GIF
# with the platform's picture decoder.
target_sources(tavin_ui PRIVATE ui/gif_walker.cpp)
if(WIN32)
    target_sources(tavin_ui PRIVATE ui/win32/picture_ex.cpp)
    target_link_libraries(tavin_ui PRIVATE ole32 oleaut32 uuid gdi32)
endif()
