# Calls across processes between a COM client and a local server.
#
# Each message is one Cap'n Proto message in the standard stream framing
# (segment count, segment sizes, segments), at most 1 MiB. A client sends a
# Request and reads exactly one Reply, except for `release`, which has none.
# A client may write several messages at once (releases before a request).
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
  # 2 release: on any handle, drops it and the reference it holds (and
  #   those in `released`; handle 0 drops only those). One-way: no reply.
  # 3 and up: the slot of a described method of the handle's interface
  #   (com/PlayerAutomation.h; com::wire::Method names them).
  method @1 :UInt16;
  # The method's one argument, of its described kind (`none` when it takes
  # none): long for a LONG, variantBool for a VARIANT_BOOL, text (or nullText)
  # for a BSTR; iid for queryInterface and createInstance.
  arg @2 :Value;
  # createInstance only: the class the client means.
  clsid @3 :Guid;
  # Handles the client let go of since its last request, each dropped with
  # the reference it holds before this request runs (as `release` would).
  released @4 :List(UInt32);
  # An item-by-index call only (a reading method that takes a long and
  # answers an object of a described interface): answer as well, with their
  # reads, up to this many of the items that follow the asked one.
  ahead @5 :UInt16;
}

# What one reading method of an object answered: the object's interface's
# methods that read a value and take nothing, in the order its description
# gives them. A failure means "not read": the client asks for itself.
struct Read {
  hr @0 :Int32;
  value @1 :Value;
}

# An item read ahead: its handle (holding one reference) and its reads.
struct Item {
  object @0 :UInt32;
  reads @1 :List(Read);
}

struct Reply {
  hr @0 :Int32;
  # When `hr` succeeds: the method's out-value (`none` when it has none; text
  # or nullText for a BSTR; object for an interface pointer).
  result @1 :Value;
  # A request with `ahead`, when it succeeded with an object: that object's
  # reads, and the items after it that answered S_OK with an object, in
  # order, as many as were asked for and fit (none after the first failure).
  reads @2 :List(Read);
  following @3 :List(Item);
}
