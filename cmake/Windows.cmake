# The Windows build, cross-compiled with cmake/mingw-w64-x86_64.cmake. The shared layers come
# from their own folders, unchanged; the Windows side of platform/ and the Win32 windows replace
# the Linux adapters and the Qt classes.
set(CMAKE_EXECUTABLE_SUFFIX .exe)

add_subdirectory(platform/win32)
add_subdirectory(mpegaudio)
add_subdirectory(player)
add_subdirectory(saver/settings)
# The show's decisions; slideshow/'s painting half is Qt's and has its Win32 counterpart in saver_win32.
add_library(slideshow_core STATIC slideshow/media_list.cpp slideshow/placement.cpp slideshow/exif_date.cpp
  slideshow/slide_scheduler.cpp slideshow/movie_place.cpp)
target_link_libraries(slideshow_core PUBLIC platform_core)
glimmora_warnings(slideshow_core)
add_subdirectory(settings_app_win32)
add_subdirectory(saver_win32)

add_executable(mpadec tools/mpadec/main.cpp)
target_link_libraries(mpadec PRIVATE sound_reader platform_core)
glimmora_warnings(mpadec)

if(GLIMMORA_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
