# Doxygen reads the Markdown pages through this filter, line for line: a
# page's pictures are found on the image path, which is the source tree, so
# a path that climbs out of the page's folder is taken from the top; and a
# link to another page names the page alone, since Doxygen gives headings no
# anchors of the kind the links name.
s|\]\((\.\./)+docs/|](docs/|g
s|(\]\([^)#]*\.md)#[^)]*\)|\1)|g
