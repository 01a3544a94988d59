# The resource blob a plug-in library carries in its section ".pagehost.resources".
# One message in Cap'n Proto's standard (unpacked) serialization; the field
# comments of the C++ declarations say what each value means.
@0xc4d1a3f6b2e85a17;

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("pmres::wire");

struct ResourceFile {
  formatVersion @0 :UInt16;   # 1
  resources @1 :List(Resource);
}

struct Resource {
  id @0 :UInt32;
  union {
    classTable @1 :ClassTable;
    implementationList @2 :ImplementationList;
    pluginVersion @3 :PluginVersion;
    localeIndex @4 :LocaleIndex;
    stringTable @5 :StringTable;
  }
}

struct InterfaceBinding {
  iid @0 :UInt32;
  impl @1 :UInt32;
}

struct ClassDeclaration {
  kind @0 :Kind;
  id @1 :UInt32;
  parent @2 :UInt32;
  interfaces @3 :List(InterfaceBinding);
  enum Kind {
    newClass @0;
    addition @1;
  }
}

struct ClassTable {
  classes @0 :List(ClassDeclaration);
}

struct ImplementationList {
  header @0 :UInt32;
  implementations @1 :List(UInt32);
}

struct VersionPair {
  major @0 :UInt16;
  minor @1 :UInt16;
}

struct PluginVersion {
  leading @0 :UInt32;
  plugin @1 :UInt32;
  pluginVersion @2 :VersionPair;
  hostVersion @3 :VersionPair;
  dataFormatVersion @4 :VersionPair;
  products @5 :List(UInt32);
  featureSets @6 :UInt32;
  versionText @7 :Text;
}

struct LocaleIndexEntry {
  product @0 :UInt32;
  language @1 :UInt32;
  resource @2 :UInt32;
}

struct LocaleIndex {
  type @0 :UInt32;
  entries @1 :List(LocaleIndexEntry);
}

struct StringEntry {
  key @0 :Text;
  text @1 :Text;
}

struct StringTable {
  entries @0 :List(StringEntry);
}
