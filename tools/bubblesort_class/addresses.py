"""The room's addresses: those of this machine's interfaces, asked of the kernel, and the
lines that tell them."""

import collections
import fcntl
import ipaddress
import socket
import struct
import time

LOOPBACK = "127.0.0.1"
# The kernel's list of addresses, over a netlink socket (linux/netlink.h, linux/rtnetlink.h,
# linux/if_addr.h), and an interface's flags (SIOCGIFFLAGS, linux/if.h).
NETLINK_HEADER = struct.Struct("=IHHII")
ADDRESS_HEADER = struct.Struct("=BBBBI")
ATTRIBUTE_HEADER = struct.Struct("=HH")
NLMSG_ERROR, NLMSG_DONE = 2, 3
RTM_NEWADDR, RTM_GETADDR = 20, 22
NLM_F_REQUEST, NLM_F_DUMP = 0x1, 0x300
IFA_ADDRESS, IFA_LOCAL = 1, 2
SIOCGIFFLAGS = 0x8913
IFF_RUNNING = 0x40
IFREQ_SIZE = 40


# psutil (python3-psutil 5.9.4 in Debian 12) tells a running interface as well, by
# IFF_RUNNING. The kernel is asked here by hand all the same, so that the script runs from a
# checkout under any python3 on PATH, with its standard library alone and nothing to install.
def netlink_messages(data):
    """(type, body) of each message in a reply from the kernel."""
    offset = 0
    while offset + NETLINK_HEADER.size <= len(data):
        length, kind = NETLINK_HEADER.unpack_from(data, offset)[:2]
        yield kind, data[offset + NETLINK_HEADER.size:offset + length]
        offset += (length + 3) & ~3


def address_of(body):
    """(interface, address) of an RTM_NEWADDR message's body."""
    index = ADDRESS_HEADER.unpack_from(body)[4]
    attributes = {}
    offset = ADDRESS_HEADER.size
    while offset + ATTRIBUTE_HEADER.size <= len(body):
        length, kind = ATTRIBUTE_HEADER.unpack_from(body, offset)
        attributes[kind] = body[offset + ATTRIBUTE_HEADER.size:offset + length]
        offset += (length + 3) & ~3
    # On a point-to-point link IFA_ADDRESS is the other end's.
    address = attributes.get(IFA_LOCAL, attributes.get(IFA_ADDRESS))
    return socket.if_indextoname(index), socket.inet_ntoa(address)


def interface_addresses():
    """(interface, address) of every IPv4 address of this machine's interfaces."""
    request = (NETLINK_HEADER.pack(NETLINK_HEADER.size + ADDRESS_HEADER.size, RTM_GETADDR,
                                   NLM_F_REQUEST | NLM_F_DUMP, 1, 0)
               + ADDRESS_HEADER.pack(socket.AF_INET, 0, 0, 0, 0))
    found = []
    with socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, socket.NETLINK_ROUTE) as kernel:
        kernel.sendall(request)
        while True:
            for kind, body in netlink_messages(kernel.recv(1 << 16)):
                if kind == NLMSG_DONE:
                    return found
                if kind == NLMSG_ERROR:
                    raise OSError("the kernel refused the list of addresses")
                if kind == RTM_NEWADDR:
                    found.append(address_of(body))


def running(interface):
    """Whether the interface is up and connected: a cable in, a wireless network joined."""
    request = interface.encode().ljust(IFREQ_SIZE, b"\0")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        flags = struct.unpack_from("16xH", fcntl.ioctl(probe, SIOCGIFFLAGS, request))[0]
    return bool(flags & IFF_RUNNING)


def room_addresses(bound, interfaces):
    """The (address, interface) pairs to print for a server bound to `bound`, from the
    (interface, address, running) of each address of the machine; none when only this
    machine can reach the server."""
    host = ipaddress.IPv4Address(bound)
    if host.is_loopback:
        return []
    if not host.is_unspecified:
        return [(bound, name) for name, address, _ in interfaces if address == bound] or [
            (bound, None)]
    return [(address, name) for name, address, up in interfaces
            if up and not ipaddress.IPv4Address(address).is_loopback]


def machine_interfaces():
    try:
        return [(name, address, running(name)) for name, address in interface_addresses()]
    except OSError:
        return []


def prediction_link(address, port, clock):
    """A lesson in predict mode: every student who opens it makes the same run, the random
    list made from one clock value, and is asked about each pass before it is shown."""
    return f"http://{address}:{port}/?n=8&clock={clock}&mode=predict&steps=passes"


# What the server tells of itself: the addresses of the room, the first one's page and its
# prediction link, printed as it starts and given to the teacher's view alike.
Entrance = collections.namedtuple("Entrance", "bound port addresses page link")


def entrance(bound, port, clock=None):
    clock = int(time.time()) % 2 ** 32 if clock is None else clock
    addresses = room_addresses(bound, machine_interfaces())
    if addresses:
        first = addresses[0][0]
    else:
        first = bound if ipaddress.IPv4Address(bound).is_loopback else LOOPBACK
    return Entrance(bound, port, addresses, f"http://{first}:{port}/",
                    prediction_link(first, port, clock))


def announce(site, door, lesson=None):
    print(f"Serving the site in {site}.")
    if door.addresses:
        print("Students open the page at:")
        for address, name in door.addresses:
            print(f"  http://{address}:{door.port}/" + (f"  ({name})" if name else ""))
        print("A link to a run, copied from the page, works for students only when\n"
              "the page was opened at one of these addresses.")
    else:
        loopback = ipaddress.IPv4Address(door.bound).is_loopback
        print(f"The page is at:\n  {door.page}")
        reason = (f"it listens on {door.bound} alone, the loopback address" if loopback else
                  "this machine is connected to no network")
        print(f"Only this machine can open it: {reason}.")
        print("So a link to a run, copied from the page, works on this machine alone.")
    print(f"For a lesson in predict mode, one list for the whole room, hand out:\n  {door.link}")
    if lesson:
        print(f"The room's answers are kept in {lesson.results.path}, on this machine alone.")
        print(f"Your view of the room's answers: http://{LOOPBACK}:{door.port}/teacher")
        began = "goes on" if lesson.carried else "begins"
        print(f"Class {lesson.class_number} {began}: each answer reaches your view as it is "
              "given;\nits Start a new class button begins the next class.")
    print("Ctrl-C stops the server.", flush=True)
