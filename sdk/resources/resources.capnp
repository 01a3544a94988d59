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
    actionList @6 :ActionList;
    menuList @7 :MenuList;
    view @8 :View;
    picture @9 :Picture;
    icon @10 :Icon;
    tipTable @11 :TipTable;
    panelList @12 :PanelList;
    detailLevels @13 :DetailLevels;
    scriptElements @14 :ScriptElements;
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

struct ActionDef {
  component @0 :UInt32;
  action @1 :UInt32;
  name @2 :Text;
  area @3 :Text;
  actionType @4 :UInt32;
  enablingType @5 :UInt32;
  selection @6 :UInt32;
  shownInShortcutEditor @7 :Bool;
}

struct ActionList {
  actions @0 :List(ActionDef);
}

struct MenuDef {
  action @0 :UInt32;
  path @1 :Text;
  position @2 :Float64;
  dynamic @3 :Bool;
}

struct MenuList {
  entries @0 :List(MenuDef);
}

struct Frame {
  left @0 :Float64;
  top @1 :Float64;
  right @2 :Float64;
  bottom @3 :Float64;
}

struct Widget {
  widgetClass @0 :UInt32;
  id @1 :UInt32;
  frame @2 :Frame;
  visible @3 :Bool;
  enabled @4 :Bool;
  text @5 :Text;
  textIsKey @6 :Bool;
  binding @7 :UInt32;
  icon @8 :UInt32;
  iconPlugin @9 :UInt32;
  picture @10 :UInt32;
  picturePlugin @11 :UInt32;
  isDefaultButton @12 :Bool;
  menuName @13 :Text;
  children @14 :List(Widget);
}

struct View {
  type @0 :UInt32;
  root @1 :Widget;
}

struct Picture {
  bytes @0 :Data;
}

struct Icon {
  width @0 :UInt16;
  height @1 :UInt16;
  palette @2 :List(UInt32);
  pixels @3 :Data;
  mask @4 :Data;
}

struct TipEntry {
  widget @0 :UInt32;
  key @1 :Text;
}

struct TipTable {
  tips @0 :List(TipEntry);
}

struct PanelListEntry {
  panelResource @0 :UInt32;
  plugin @1 :UInt32;
  showHideAction @2 :UInt32;
  menuName @3 :Text;
}

struct PanelList {
  panels @0 :List(PanelListEntry);
}

struct DetailLevels {
  settingA @0 :UInt32;
  settingB @1 :UInt32;
  levels @2 :List(List(UInt32));
}

struct ScriptType {
  kind @0 :Kind;
  length @1 :UInt16;
  enum Kind {
    nothing @0;
    text @1;
    int16 @2;
    boolean @3;
    textList @4;
  }
}

struct ScriptParameter {
  code @0 :UInt32;
  name @1 :Text;
  description @2 :Text;
  type @3 :ScriptType;
}

struct ScriptEvent {
  element @0 :UInt32;
  scriptId @1 :UInt32;
  name @2 :Text;
  description @3 :Text;
  returnType @4 :ScriptType;
  returnDescription @5 :Text;
  parameters @6 :List(ScriptParameter);
  lastVersion @7 :UInt32;
}

struct ScriptProviderElement {
  provider @0 :UInt32;
  objects @1 :List(UInt32);
  events @2 :List(UInt32);
  lastVersion @3 :UInt32;
}

struct ScriptElement {
  union {
    event @0 :ScriptEvent;
    provider @1 :ScriptProviderElement;
  }
}

struct ScriptContext {
  version @0 :UInt32;
  scriptLanguage @1 :UInt32;
  providerInterface @2 :UInt32;
  locale @3 :UInt32;
}

struct ScriptElements {
  contexts @0 :List(ScriptContext);
  elements @1 :List(ScriptElement);
}
