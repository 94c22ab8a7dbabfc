# The text plane's glyphs, compiled in from the Shinonome bitmap fonts.
add_library(drops_font INTERFACE)
