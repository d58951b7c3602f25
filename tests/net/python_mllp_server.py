# An MLLP server on python-hl7's asyncio streams, to check that `hl7 send` speaks what it
# speaks: answers each message with python-hl7's own acknowledgement, writes each message's
# control id to the file named by the first argument, prints its port, and ends by itself after
# the seconds of the second argument. With a certificate and key file as third and fourth
# arguments it serves over TLS.
import asyncio
import ssl
import sys

from hl7.mllp import start_hl7_server


async def serve(out_path, seconds, tls):
    received = open(out_path, "w")

    async def on_client(reader, writer):
        try:
            while not writer.is_closing():
                message = await reader.readmessage()
                received.write(str(message.segment("MSH")(10)) + "\n")
                received.flush()
                writer.writemessage(message.create_ack())
                await writer.drain()
        except asyncio.IncompleteReadError:
            pass
        finally:
            writer.close()

    server = await start_hl7_server(on_client, "127.0.0.1", 0, ssl=tls)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(seconds)


tls = None
if len(sys.argv) > 4:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[3], sys.argv[4])
asyncio.run(serve(sys.argv[1], float(sys.argv[2]), tls))
