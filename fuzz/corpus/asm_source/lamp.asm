; Lamp: the sample project. Pin 0 of port 0 is switched on and off with a counted delay;
; the port names come from the project's include file.

CHIP KVX8A01
        INCLUDE ports.inc

STEPS   = 100                   ; passes of the delay loop per half period

reset:
        JMP     start           ; words 4 to 7 are kept free for the chip's test code
        ORG     8
interrupt:
        RETI

start:
        MOV     A,#01h
        B0MOV   PORT0M,A
toggle:
        B0MOV   A,PORT0
        XOR     A,#01h
        B0MOV   PORT0,A
        CALL    wait
        JMP     toggle

wait:
        MOV     A,#STEPS
        B0MOV   DELAY,A
wait_loop:
        DECMS   DELAY
        JMP     wait_loop
        RET

@@@ ports.inc
; Ports of the KVX8A01 that the lamp uses.
PORT0   = 0D0h                  ; port 0 data register
PORT0M  = 0C0h                  ; port 0 mode register: a 1 bit makes its pin an output
DELAY   = 20h                   ; delay counter in RAM
