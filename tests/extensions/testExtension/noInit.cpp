// A library that lacks the handshake function.
extern "C" __attribute__((visibility("default"))) int kvTestNotAnExtension() {
    return 1;
}
