# The resource file as a later resource compiler might write it: one more kind
# of resource and one more kind of class declaration. Field numbers and types
# match resources.capnp, so the current decoder reads these messages; members
# the tests do not build are AnyPointer.
@0x8963a9e56566a59d;

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("pmres::newer");

struct ResourceFile {
  formatVersion @0 :UInt16;
  resources @1 :List(Resource);
}

struct Resource {
  id @0 :UInt32;
  union {
    classTable @1 :ClassTable;
    implementationList @2 :AnyPointer;
    pluginVersion @3 :AnyPointer;
    localeIndex @4 :AnyPointer;
    stringTable @5 :AnyPointer;
    actionList @6 :AnyPointer;
    menuList @7 :AnyPointer;
    view @8 :AnyPointer;
    picture @9 :AnyPointer;
    icon @10 :AnyPointer;
    tipTable @11 :AnyPointer;
    panelList @12 :AnyPointer;
    detailLevels @13 :AnyPointer;
    scriptElements @14 :AnyPointer;
    iconSet @15 :Text;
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
    replacement @2;
  }
}

struct ClassTable {
  classes @0 :List(ClassDeclaration);
}
