# Calls across processes between a COM client and a local server.
#
# Each message is one Cap'n Proto message in the standard stream framing
# (segment count, segment sizes, segments), at most 1 MiB. A client sends a
# Request and reads exactly one Reply, except for `release`, which has none.
# Handles name interface pointers in the server's table of that connection;
# handle 0 is the class object the server serves.

@0x833b0b23d9975be0;

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("com::wire");

struct Guid {
  # data1 << 32 | data2 << 16 | data3
  high @0 :UInt64;
  # data4, its first byte in the most significant position
  low @1 :UInt64;
}

struct Value {
  union {
    none @0 :Void;
    long @1 :Int32;
    # A VARIANT_BOOL, kept exactly as the caller gave it.
    variantBool @2 :Int16;
    # A BSTR: its UTF-16 code units, little-endian, exact length (embedded NULs
    # included).
    text @3 :Data;
    # An interface pointer: a handle in the server's table; 0 is a null pointer.
    object @4 :UInt32;
    iid @5 :Guid;
    # The null BSTR.
    nullText @6 :Void;
  }
}

struct Request {
  handle @0 :UInt32;
  # 0 queryInterface: on any handle, arg iid, result object; the new handle
  #   holds one reference.
  # 1 createInstance: on handle 0, arg iid (and `clsid` set), result object.
  # 2 release: on any handle, drops it and the reference it holds. One-way:
  #   no reply.
  # 3 and up: the slot of a described method of the handle's interface
  #   (com/PlayerAutomation.h; com::wire::Method names them).
  method @1 :UInt16;
  # The method's one argument, of its described kind (`none` when it takes
  # none): long for a LONG, variantBool for a VARIANT_BOOL, text (or nullText)
  # for a BSTR; iid for queryInterface and createInstance.
  arg @2 :Value;
  # createInstance only: the class the client means.
  clsid @3 :Guid;
}

struct Reply {
  hr @0 :Int32;
  # When `hr` succeeds: the method's out-value (`none` when it has none; text
  # or nullText for a BSTR; object for an interface pointer).
  result @1 :Value;
}
