// Shared test helpers live beside this file.
namespace kf_test_support {}
