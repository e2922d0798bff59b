// The built-in example reply sets: four trades, each with its own folder and
// six replies that show off fill-ins, pick lists, dates and follow-ups.

export interface ExampleReply {
  title: string;
  text: string;
  more?: string[];
  shortcut?: string;
  pinned?: true;
}

export interface ExampleSet {
  id: string;
  name: string;
  folder: string;
  color: string;
  note: string;
  /** A message such a business typically gets, for demonstrations. */
  incoming: string;
  replies: ExampleReply[];
}

export const EXAMPLE_SETS: readonly ExampleSet[] = [
  {
    id: "sellers",
    name: "Online Sellers",
    folder: "Online Shop",
    color: "sand",
    note: "Holds, order updates, sizing, shipping, payment and returns",
    incoming: "Hi, is the linen dress still available? Could you hold it for me?",
    replies: [
      {
        title: "Still Available",
        pinned: true,
        shortcut: ";avail",
        text: "Hi {Name}, yes, it’s still available! I’m happy to hold it for you until {day+2}. Just let me know and I’ll put it aside.",
      },
      {
        title: "Order Confirmed",
        shortcut: ";ty",
        text: "Thank you so much for your order, {Name}! It’s confirmed and will be packed and sent out by {date+1}. I’ll message you the tracking number as soon as it’s on its way.",
      },
      {
        title: "Size Guide",
        text: "Happy to help with sizing! The {Item: dress | jacket | trousers} runs true to size, and most customers take a {Size: S | M | L}. If you’re between sizes, I’d go one up for comfort.",
      },
      {
        title: "Shipping Options",
        text: "We ship to {Region: local | Europe | the US | Asia} addresses with tracked delivery. If you order today, it should arrive by {date+5}. Express shipping is available at checkout too.",
      },
      {
        title: "Payment Steps",
        shortcut: ";pay",
        text: "Thanks, {Name}! Here’s how to pay for your order.",
        more: [
          "Transfer the total to the account shown in your order summary, with your order number as the reference.",
          "Send me a screenshot once it’s done, and I’ll confirm your payment and pack your order right away.",
        ],
      },
      {
        title: "Returns and Exchanges",
        text: "No problem at all! You can send back any unworn item within 14 days for a {Option: refund | exchange | store credit}. Just keep the tags on and drop me a message when it’s on its way.",
      },
    ],
  },
  {
    id: "hiring",
    name: "Recruiters and HR",
    folder: "Hiring",
    color: "sky",
    note: "Interview invites, updates, offers and kind rejections",
    incoming: "Hi, I applied for the product designer role last week. Is it still open?",
    replies: [
      {
        title: "Interview Invite",
        pinned: true,
        shortcut: ";invite",
        text: "Hi {Name}, thank you for applying for the {Role} role! We’d love to invite you to a {Format: video | phone | in-person} interview. Would {day+2} or {day+3} suit you?",
      },
      {
        title: "Interview Confirmed",
        text: "Great, you’re all set! Your interview is confirmed for {date+2} at {Time}. You’ll be speaking with {cursor}. We’re looking forward to meeting you.",
      },
      {
        title: "Before Your Interview",
        text: "Hi {Name}, just a quick note before your interview on {day+1}.",
        more: [
          "You’ll be meeting {Interviewer}, who leads the team you’d be joining.",
          "Bring any questions you have about the role. There are no trick questions, we simply want to get to know you. Good luck!",
        ],
      },
      {
        title: "Application Update",
        text: "Hi {Name}, thanks for your patience with the {Role} role. We’re now in the {Stage: screening | interviews | offers} stage, and you’re still very much in the running. You’ll hear from us by {date+7}.",
      },
      {
        title: "Not Moving Forward",
        text: "Hi {Name}, thank you for your time and interest in the {Role} role. After careful thought, we’ve decided to go ahead with other candidates this time. We really enjoyed getting to know you and hope our paths cross again.",
      },
      {
        title: "Offer Follow-Up",
        shortcut: ";offer",
        text: "Hi {Name}, we’re delighted to offer you the {Role} role on a {Contract: permanent | fixed-term} contract! You’ll find all the details in your offer letter. Could you let us know your decision by {date+5}? Happy to answer any questions in the meantime.",
      },
    ],
  },
  {
    id: "support",
    name: "Customer Support",
    folder: "Support",
    color: "teal",
    note: "First replies, troubleshooting, refunds and escalations",
    incoming: "Hi, the app keeps signing me out on my phone. Can you help?",
    replies: [
      {
        title: "First Response",
        pinned: true,
        shortcut: ";hi",
        text: "Hi {Name}, thanks for reaching out! I’m sorry for the trouble, and I’m looking into it now. I’ll get back to you shortly.",
      },
      {
        title: "Troubleshooting Steps",
        text: "Let’s get this sorted on your {Device: iPhone | Android | Windows | Mac}. First, please check that the app is updated to the latest version.",
        more: [
          "Next, close the app completely and open it again.",
          "If it still happens, restart your device and try once more. Let me know how it goes!",
        ],
      },
      {
        title: "Refund Approved",
        text: "Hi {Name}, good news: your refund of {Amount} for order {Order} has been approved. It should reach your account by {date+5}. Thanks for bearing with us!",
      },
      {
        title: "Escalated",
        shortcut: ";esc",
        text: "Hi {Name}, I’ve passed your case to our {Team: billing | technical | delivery} team so they can take a closer look. Your ticket number is {Ticket}. You’ll hear from them by {day+2} at the latest.",
      },
      {
        title: "Known Issue",
        text: "Thanks for letting us know! Since {date-1}, {Feature} hasn’t been working as it should for some customers, and our team is already on a fix. {cursor} We’ll let you know as soon as it’s back to normal.",
      },
      {
        title: "Closing the Ticket",
        text: "Hi {Name}, I’ve marked your ticket as {Status: resolved | closed}. If anything else comes up, just reply to this message and we’ll pick it up again. Have a lovely day!",
      },
    ],
  },
  {
    id: "clinics",
    name: "Clinics and Services",
    folder: "Appointments",
    color: "pandan",
    note: "Bookings, reminders, first visits, changes and follow-ups",
    incoming: "Hi, could I book a first assessment sometime this week?",
    replies: [
      {
        title: "Booking Confirmed",
        pinned: true,
        shortcut: ";book",
        text: "Hi {Name}, your {Visit: first assessment | follow-up} with {Practitioner} is booked for {date+3} at {Time}. Please arrive five minutes early. We look forward to seeing you!",
      },
      {
        title: "Reminder",
        text: "Just a friendly reminder of your appointment on {day+1} at {Time}. If you need to change it, please let us know as soon as you can.",
      },
      {
        title: "First Visit",
        text: "Welcome, {Name}! Here’s what to expect at your first visit.",
        more: [
          "Please bring a photo ID and any recent test results or letters from your doctor.",
          "Wear something comfortable, and allow about an hour so we have time to listen properly.",
        ],
      },
      {
        title: "Rescheduled",
        text: "Hi {Name}, no problem at all. Your appointment is now on {New Date} at {Time} with {Practitioner}. Thanks for letting us know in good time!",
      },
      {
        title: "Late Cancellation",
        text: "We’re sorry you couldn’t make it today. As cancellations within 24 hours carry a charge, {Fee: half | all} of the session fee applies. We’d love to see you soon, and there’s still a free slot on {day+2}.",
      },
      {
        title: "After Your Visit",
        text: "Thanks for coming in today, {Name}! {cursor} Your next appointment is on {date+7} at {Time}. Take care, and message us anytime if questions come up.",
      },
    ],
  },
];
