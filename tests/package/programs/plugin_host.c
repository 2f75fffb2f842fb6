// SPDX-License-Identifier: MIT
/* Loads the plugin named on the command line and prints the screen width it reports: the
 * console's start-up has run when the plugin was loaded, so it is not 0. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
    void *plugin;
    int (*screen_cols)(void);

    if (argc != 2) {
        fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
        return 2;
    }
    plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void **)&screen_cols = dlsym(plugin, "plugin_screen_cols");
    if (screen_cols == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    printf("%d\n", screen_cols());
    return screen_cols() > 0 ? 0 : 1;
}
