// The JSON dump of a plug-in's resources.
#include <pagehost/ResourceJson.h>
#include <pagehost/ResourceReader.h>

#include <gtest/gtest.h>

namespace {

TEST(ResourceJson, DumpsTheFixtureInTheDocumentedShape)
{
    const nlohmann::json expected = nlohmann::json::parse(R"({"resources": [
      {"kind": "classTable", "id": 1, "classes": [
        {"kind": "class", "id": "0xA8232", "parent": null,
         "interfaces": [{"iid": "0x149", "impl": "0xA8231"}]},
        {"kind": "class", "id": "0xA8235", "parent": "0xA8232",
         "interfaces": [{"iid": "0xA8233", "impl": "0xA8234"}]},
        {"kind": "addition", "id": "0x2201",
         "interfaces": [{"iid": "0xA8233", "impl": "0xA8234"}]}]},
      {"kind": "implementationList", "id": 1, "header": 259, "implementations": ["0xA8231", "0xA8234"]},
      {"kind": "pluginVersion", "id": 1, "leading": 0, "plugin": "0xA8230",
       "pluginVersion": {"major": 4, "minor": 0}, "hostVersion": {"major": 19, "minor": 0},
       "dataFormatVersion": {"major": 1, "minor": 0}, "products": ["0x101", "0x102"],
       "featureSets": "0xFFFE", "versionText": "4.0.6.0"},
      {"kind": "localeIndex", "id": 250, "type": 501,
       "entries": [{"product": "0xFFFE", "language": "0xFE", "resource": 251}]}]})");
    EXPECT_EQ(pagehost::ResourcesToJson(pagehost::ReadPluginResources(MARKER_PLUGIN_PATH)), expected);
}

} // namespace
