// Fixed text buffer sizes. Facts from the published CLAP 1.2.3 header clap/string-sizes.h.
#pragma once

enum {
    CLAP_NAME_SIZE = 256,  // display names
    CLAP_PATH_SIZE = 1024, // paths and module names
};
