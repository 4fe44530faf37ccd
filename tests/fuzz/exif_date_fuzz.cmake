# The Exif date reader, over memory and over a file holding the same bytes.
glimmora_fuzz_target(fuzz_exif_date SOURCES exif_date_fuzz.cpp LIBS slideshow_core)
target_compile_options(slideshow_core PRIVATE -fsanitize=fuzzer-no-link)
